# The catalogue tests read the sources for translation keys and the compiled catalogues.
target_compile_definitions(${target} PRIVATE
  VELMORA_SYNC_SOURCE_DIR="${PROJECT_SOURCE_DIR}/sync"
  VELMORA_I18N_OUTPUT="${VELMORA_I18N_OUTPUT}"
  VELMORA_LCONVERT="$<TARGET_FILE:Qt6::lconvert>")
