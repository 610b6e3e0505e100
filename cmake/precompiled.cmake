# Precompiled headers: the Qt and standard headers nearly every file includes, parsed once per
# library instead of once per file (most of a clean build's time went into parsing Qt).
# Only what a library may use goes into its set: an engine's never holds QtWidgets.
# QtTest stays out: its headers read macros that differ from one test folder to the next,
# which would make a shared header invalid for most tests.
option(QV_PCH "Precompile the common Qt headers" ON)

set(QV_PCH_CORE
  <QByteArray> <QDateTime> <QElapsedTimer> <QFile> <QHash> <QList> <QLocale> <QObject>
  <QPointer> <QSet> <QString> <QStringList> <QTimer> <QVariant>
  <algorithm> <atomic> <functional> <memory> <mutex> <optional> <string> <vector>)
set(QV_PCH_GUI ${QV_PCH_CORE} <QColor> <QFont> <QImage>)
set(QV_PCH_WIDGETS ${QV_PCH_GUI}
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout> <QHeaderView>
  <QLabel> <QLineEdit> <QMenu> <QPainter> <QPrinter> <QPushButton> <QTableView> <QToolBar>
  <QTreeView> <QVBoxLayout> <QWidget>)

# qv_precompile(TARGET CORE|GUI|WIDGETS)
function(qv_precompile target level)
  if(QV_PCH)
    target_precompile_headers(${target} PRIVATE ${QV_PCH_${level}})
  endif()
endfunction()

# Test and benchmark programs share one precompiled header per level, made by an object library
# linked to the same library as they are. GCC takes a precompiled header only where every macro
# it was made with is defined alike, so the donor defines no more than its library does: the
# test programs' own definitions (their folders, QtTest's) are extra to it, which is allowed.
# Returns the donor's name.
function(qv_test_pch_donor level lib out)
  set(donor qv_test_pch_${level})
  if(QV_PCH AND NOT TARGET ${donor})
    set(stub ${CMAKE_BINARY_DIR}/qv_test_pch_stub.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "// The precompiled header's own compile unit.\n")
    endif()
    add_library(${donor} OBJECT ${stub})
    target_link_libraries(${donor} PRIVATE ${lib})
    set_target_properties(${donor} PROPERTIES AUTOMOC OFF)
    target_precompile_headers(${donor} PRIVATE ${QV_PCH_${level}})
  endif()
  set(${out} ${donor} PARENT_SCOPE)
endfunction()
