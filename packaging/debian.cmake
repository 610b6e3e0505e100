# The Debian package, made by CPack from the install rules (scripts/package.sh builds it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_CONTACT "Quorvane maintainers <maintainers@users.noreply.c-seed-fb748434.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file manager with explorer windows, previews and archive tools")
set(CPACK_PACKAGE_DESCRIPTION "\
Quorvane keeps up to four explorer windows side by side in one main window,
each with a folder tree and a file list, and shows the selected file in a
preview window: pictures, sound and video, web pages, text and RTF, PDF
files, spreadsheets, word-processor documents (through LibreOffice), ZIP
listings and the version details of Windows programs.

Its tools create, extract and test ZIP archives, encrypt and securely
destroy files, convert pictures and show thumbnails, measure folder sizes
(with a treemap), rename groups of files and set file dates.

Other programs reach it through the freedesktop file manager D-Bus
interface, as when a browser shows a download in its folder, and it is
offered for opening folders.
The package also holds quorvane-cli, which offers the same engines to
scripts.")

# The libraries the programs link come from dpkg-shlibdeps. What no linker sees is named here:
# Qt's TIFF and WebP readers for the pictures, and the GStreamer elements the media preview
# plays through (demuxers and decoders of the listed kinds, the sound output). The documents'
# preview hands over to LibreOffice through its Python bridge, and MIDI needs a sound font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
  "libreoffice-writer-nogui | libreoffice-writer, python3-uno, fluid-soundfont-gm, libglib2.0-bin")

# Control files 0644 (md5sums, control) as dpkg-deb expects; every folder 0755 whatever the
# umask; binaries without symbols. There are no maintainer scripts: dpkg's triggers of the
# desktop, MIME, icon and manual page caches run on install and removal alike.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/debian-strip.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

include(CPack)
