# A stand-in for the RED decoder library, built into its own folder (never beside the
# programs, where the engine would pick it up) and loaded by the tests from there.
add_library(fake_r3dsdk SHARED ${folder}/fakeSdk/fakeR3dSdk.cpp)
target_include_directories(fake_r3dsdk PRIVATE ${PROJECT_SOURCE_DIR}/sync-sdk/Keelwork)
set_target_properties(fake_r3dsdk PROPERTIES
  OUTPUT_NAME r3dsdk
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fake-r3d-sdk
  CXX_VISIBILITY_PRESET hidden)
add_dependencies(${target} fake_r3dsdk)
target_compile_definitions(${target} PRIVATE FAKE_R3D_SDK_DIR="${CMAKE_BINARY_DIR}/fake-r3d-sdk")

# The same library from a later boundary version, which the engine must refuse.
add_library(fake_r3dsdk_newer SHARED ${folder}/fakeSdk/fakeR3dSdk.cpp)
target_include_directories(fake_r3dsdk_newer PRIVATE ${PROJECT_SOURCE_DIR}/sync-sdk/Keelwork)
target_compile_definitions(fake_r3dsdk_newer PRIVATE FAKE_R3D_TABLE_VERSION=99)
set_target_properties(fake_r3dsdk_newer PROPERTIES
  OUTPUT_NAME r3dsdk
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fake-r3d-sdk-newer
  CXX_VISIBILITY_PRESET hidden)
add_dependencies(${target} fake_r3dsdk_newer)
target_compile_definitions(${target} PRIVATE FAKE_R3D_SDK_NEWER_DIR="${CMAKE_BINARY_DIR}/fake-r3d-sdk-newer")
