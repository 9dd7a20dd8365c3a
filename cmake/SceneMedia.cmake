# The scene's media archive ("MediaData" 453): each generator registers the entries it writes,
# and fm_pack_scene_archive() packs them all with mediaarc once every generator is known.
#
# fm_scene_media(NAME target GENERATOR exe [ARGS ...] ENTRIES path... [DEPENDS file-or-target...])
#   Runs `exe ${FM_SCENE_MEDIA_DIR} ARGS...`, which writes every listed entry (archive paths
#   with "/" between folders, e.g. Data/Land.eld, Texture/smoke.tga) below that folder.
#   DEPENDS names further inputs, such as another generator's entries
#   (${FM_SCENE_MEDIA_DIR}/Data/Land.eld) or a data file the generator reads.
set(FM_SCENE_MEDIA_DIR ${FM_GEN_DIR}/media/453)
set(FM_ARCHIVE_453 ${FM_GEN_DIR}/MediaData453.rar)

function(fm_scene_media)
  cmake_parse_arguments(M "" "NAME;GENERATOR" "ARGS;ENTRIES;DEPENDS" ${ARGN})
  set(outputs "")
  foreach(entry IN LISTS M_ENTRIES)
    list(APPEND outputs ${FM_SCENE_MEDIA_DIR}/${entry})
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${M_GENERATOR} ${FM_SCENE_MEDIA_DIR} ${M_ARGS}
    DEPENDS ${M_GENERATOR} ${M_DEPENDS}
    COMMENT "Generating scene media: ${M_NAME}")
  add_custom_target(${M_NAME} ALL DEPENDS ${outputs})
  set_property(GLOBAL APPEND PROPERTY FM_SCENE_MEDIA_ENTRIES ${M_ENTRIES})
  set_property(GLOBAL APPEND PROPERTY FM_SCENE_MEDIA_TARGETS ${M_NAME})
endfunction()

# Target fm_archive_453 builds ${FM_ARCHIVE_453} from every registered entry.
function(fm_pack_scene_archive)
  get_property(entries GLOBAL PROPERTY FM_SCENE_MEDIA_ENTRIES)
  get_property(targets GLOBAL PROPERTY FM_SCENE_MEDIA_TARGETS)
  set(inputs "")
  foreach(entry IN LISTS entries)
    list(APPEND inputs ${FM_SCENE_MEDIA_DIR}/${entry})
  endforeach()
  file(MAKE_DIRECTORY ${FM_SCENE_MEDIA_DIR})
  add_custom_command(OUTPUT ${FM_ARCHIVE_453}
    COMMAND mediaarc pack ${FM_ARCHIVE_453} -C ${FM_SCENE_MEDIA_DIR} ${entries}
    DEPENDS mediaarc ${inputs}
    COMMENT "Packing media archive 453")
  add_custom_target(fm_archive_453 ALL DEPENDS ${FM_ARCHIVE_453})
  if(targets)
    add_dependencies(fm_archive_453 ${targets})
  endif()
endfunction()
