# Reference documents of the golden tests live beside the sources.
target_compile_definitions(${target} PRIVATE XML_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
