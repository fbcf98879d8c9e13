target_sources(kallowen_volume PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/raw_volume_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volume_opener_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/geometry_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_list_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sysfs_drives.cpp
)
