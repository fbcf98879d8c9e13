target_sources(kallowen_volume PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/raw_volume_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volume_opener_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/geometry_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_list_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_watch_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sysfs_drives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_disk_facts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_disk_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/udisks_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disk_service_opener_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/medium_probes_linux.cpp
)

# sd-bus, the system's D-Bus client, reaches the disk service (UDisks2).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
target_link_libraries(kallowen_volume PRIVATE PkgConfig::LIBSYSTEMD)

# A unit mounted as a folder: libfuse 3.
pkg_check_modules(FUSE3 REQUIRED IMPORTED_TARGET fuse3)
target_sources(kallowen_volume PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/unit_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit_mount_linux.cpp
)
target_link_libraries(kallowen_volume PRIVATE PkgConfig::FUSE3)

# What a medium holds before format writes over it: libblkid, as the mkfs tools ask it.
pkg_check_modules(BLKID REQUIRED IMPORTED_TARGET blkid)
target_link_libraries(kallowen_volume PRIVATE PkgConfig::BLKID)
