target_sources(kallowen_volume PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/raw_volume_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volume_opener_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/geometry_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_list_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sysfs_drives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/udisks_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disk_service_opener_linux.cpp
)

# sd-bus, the system's D-Bus client, reaches the disk service (UDisks2).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
target_link_libraries(kallowen_volume PRIVATE PkgConfig::LIBSYSTEMD)
