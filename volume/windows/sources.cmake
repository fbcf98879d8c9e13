target_sources(kallowen_volume PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/raw_volume_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volume_opener_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disk_service_opener_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/geometry_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_list_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_disk_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_watch_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit_mount_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/medium_probes_windows.cpp
)
# Windows 7 and later (SetThreadErrorMode, GetVolumeInformationByHandleW).
target_compile_definitions(kallowen_volume PRIVATE _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
