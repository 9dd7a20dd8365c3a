# fm_embed_resources(TARGET target MANIFEST file [DEPENDS targets...])
#
# Embeds the files a resource manifest lists into TARGET. Each manifest line is
# "TYPE ID FILE": TYPE a resource type name (BITMAP, GROUP_ICON, ICON, DIALOG
# stand for the numeric Win32 types), ID a decimal id, FILE relative to the
# manifest's folder, or "@gen/..." for a file the build generates into
# ${FM_GEN_DIR}. The bytes go in with the assembler's .incbin, so files of tens of
# megabytes cost no compile time; platform/win32/Resources.cpp reads the table.
set(FM_RESOURCE_TYPE_IDS "BITMAP=2;ICON=3;DIALOG=5;GROUP_ICON=14")

function(fm_embed_resources)
  cmake_parse_arguments(E "" "TARGET;MANIFEST" "DEPENDS" ${ARGN})
  get_filename_component(manifest "${E_MANIFEST}" ABSOLUTE)
  get_filename_component(manifest_dir "${manifest}" DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")
  file(STRINGS "${manifest}" lines)

  set(table "")
  set(blobs "")
  set(strings "")
  set(files "")
  set(n 0)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([A-Za-z0-9_]+)[ \t]+([0-9]+)[ \t]+(.+)$")
      message(FATAL_ERROR "${manifest}: cannot read the line '${line}'")
    endif()
    set(type "${CMAKE_MATCH_1}")
    set(id "${CMAKE_MATCH_2}")
    set(file "${CMAKE_MATCH_3}")
    if(file MATCHES "^@gen/(.*)$")
      set(file "${FM_GEN_DIR}/${CMAKE_MATCH_1}")
    elseif(NOT IS_ABSOLUTE "${file}")
      set(file "${manifest_dir}/${file}")
    endif()
    string(TOUPPER "${type}" upper)
    set(type_id 0)
    foreach(pair IN LISTS FM_RESOURCE_TYPE_IDS)
      if(pair MATCHES "^${upper}=([0-9]+)$")
        set(type_id "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    string(APPEND table "  .quad fm_res_type_${n}\n  .long ${type_id}, ${id}\n"
                        "  .quad fm_res_blob_${n}\n  .quad fm_res_blob_${n}_end - fm_res_blob_${n}\n")
    string(APPEND strings "fm_res_type_${n}: .asciz \"${type}\"\n")
    string(APPEND blobs "  .balign 16\nfm_res_blob_${n}:\n  .incbin \"${file}\"\nfm_res_blob_${n}_end:\n  .byte 0\n")
    list(APPEND files "${file}")
    math(EXPR n "${n} + 1")
  endforeach()

  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${E_TARGET}_resources.S")
  file(CONFIGURE OUTPUT "${asm}" CONTENT
"/* Generated from ${manifest}. */
  .section .data.rel.ro,\"aw\"
  .balign 8
  .globl fm_embedded_resources
  .type fm_embedded_resources, @object
fm_embedded_resources:
${table}  .quad 0, 0, 0, 0
  .section .rodata
  .balign 4
  .globl fm_embedded_resource_count
  .type fm_embedded_resource_count, @object
fm_embedded_resource_count:
  .long ${n}
${strings}
${blobs}
  .section .note.GNU-stack,\"\",@progbits
" @ONLY)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${files}")
  target_sources(${E_TARGET} PRIVATE "${asm}")
  if(E_DEPENDS)
    add_dependencies(${E_TARGET} ${E_DEPENDS})
  endif()
endfunction()
