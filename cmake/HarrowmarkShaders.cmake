# The one build rule for the program's GPU programs: GLSL 450 compiled to SPIR-V by glslangValidator,
# checked by spirv-val and embedded as an array of 32-bit words.

find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)
find_program(SPIRV_VAL spirv-val REQUIRED)

# tessera_shader(out_var source name [ENTRY entry] [DEPENDS included files] [glslang options]): compiles `source` (its stage
# taken from the extension) into ${CMAKE_CURRENT_BINARY_DIR}/shaders/name.h, a uint32_t array named
# `name`, and appends the header to out_var. ENTRY renames the GLSL `main` to the entry point the
# renderer creates its shaders with (VSMain, PSMain, CSMain). Tightly packed records in buffers
# (scalar block layout) are allowed; the back end enables the feature on every device it makes.
function(tessera_shader out_var source name)
  cmake_parse_arguments(S "" "ENTRY" "DEPENDS" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/shaders)
  set(spv ${dir}/${name}.spv)
  set(header ${dir}/${name}.h)
  set(entry_options)
  if(S_ENTRY)
    set(entry_options -e ${S_ENTRY} --source-entrypoint main)
  endif()
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${GLSLANG_VALIDATOR} -V --target-env vulkan1.2 ${entry_options} ${S_UNPARSED_ARGUMENTS} -o ${spv} ${source}
    COMMAND ${SPIRV_VAL} --target-env vulkan1.2 --scalar-block-layout ${spv}
    COMMAND ${GLSLANG_VALIDATOR} -V --target-env vulkan1.2 ${entry_options} ${S_UNPARSED_ARGUMENTS} --vn ${name}
            -o ${header} ${source}
    DEPENDS ${source} ${S_DEPENDS}
    COMMENT "Compiling shader ${name}"
    VERBATIM)
  set(${out_var} ${${out_var}} ${header} PARENT_SCOPE)
endfunction()
