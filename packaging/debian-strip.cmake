# Run by CPack on the staged files before it packs them: the programs also lose the compiler's
# version notes (.comment, .note), as in Debian's own packages; CPack's strip keeps them.
find_program(QV_OBJCOPY objcopy REQUIRED)
file(GLOB staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*")
foreach(program ${staged})
  execute_process(COMMAND ${QV_OBJCOPY} --remove-section=.comment --remove-section=.note ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
