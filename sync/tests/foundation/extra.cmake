# The formatting tests compare with an independent Python reference beside them.
target_compile_definitions(${target} PRIVATE
  VELMORA_FORMAT_REFERENCE="${folder}/format_reference.py")
