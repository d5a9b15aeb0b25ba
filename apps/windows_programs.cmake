# The programs for Windows: each program's library and the console host (host/windows/), as
# intro.exe and viewer.exe, linked statically so that nothing is needed beside them.
add_library(windowshost STATIC windows_host.cpp command_line.cpp)
set_property(SOURCE command_line.cpp APPEND PROPERTY COMPILE_DEFINITIONS QUOR_VERSION="${PROJECT_VERSION}")
expose_headers(windowshost apps)
target_link_libraries(windowshost PUBLIC hostwindows platform)

foreach(name intro viewer)
  add_executable(${name} ${name}_windows_main.cpp)
  target_link_libraries(${name} PRIVATE ${name}lib windowshost)
  install(TARGETS ${name} DESTINATION .)
endforeach()
