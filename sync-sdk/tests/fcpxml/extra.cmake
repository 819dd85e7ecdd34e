# Reviewed reference exports live beside the tests.
target_compile_definitions(${target} PRIVATE FCPXML_GOLDEN_DIR="${folder}/golden")
