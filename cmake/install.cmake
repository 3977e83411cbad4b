# The installed package: `cmake --install build --prefix P` lays out what a program of
# one's own needs, on Linux and with the MinGW-w64 toolchain alike:
#   P/include/pakro/          the framework's headers, with the paths the sources include
#                             ("sprites/quad_sprite.h", "platform/win32/win32.h", ...)
#   P/lib/                    libpakro.a (the subsystems), on Linux also libpakro_platform.a
#                             (the platform layer) and libpakro_main.a (main, which calls
#                             the program's WinMain)
#   P/lib/cmake/pakro/        the CMake package: find_package(pakro), target pakro::framework,
#                             and the MinGW-w64 toolchain file a cross build starts from
#   P/lib/pkgconfig/pakro.pc  the same for a plain compiler line
#   P/bin/                    pakro-pack, and the showcase
# A program reads its data beside its executable, so the showcase keeps a folder of its
# own with data/ and KESTOR.TXT: P/libexec/pakro/ on Linux, where P/bin/pakro is a link to
# it (the program finds its folder through the link), and P/bin/ itself on Windows.

set(PAKRO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pakro)
if(WIN32)
  set(PAKRO_SHOWCASE_DIR ${CMAKE_INSTALL_BINDIR})
else()
  set(PAKRO_SHOWCASE_DIR ${CMAKE_INSTALL_LIBEXECDIR}/pakro)
endif()

# Headers: the framework's folders whole, the runner of scenes/ (the showcase is a program,
# not the framework), the three platform headers the others include, and the version.
set(PAKRO_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/pakro)
foreach(folder app render resources sprites util)
  install(DIRECTORY ${folder}/ DESTINATION ${PAKRO_HEADER_DIR}/${folder} FILES_MATCHING PATTERN "*.h")
endforeach()
install(FILES scenes/scene_runner.h DESTINATION ${PAKRO_HEADER_DIR}/scenes)
foreach(header win32/win32.h d3d9/d3d9.h d3dx9/d3dx9.h)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES platform/${header} DESTINATION ${PAKRO_HEADER_DIR}/platform/${folder})
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/include/app/version.h DESTINATION ${PAKRO_HEADER_DIR}/app)

# Libraries and the CMake package.
set(PAKRO_EXPORTED pakro_core pakro_platform pakro_framework)
if(NOT WIN32)
  list(APPEND PAKRO_EXPORTED pakro_main)
endif()
install(TARGETS ${PAKRO_EXPORTED} EXPORT pakroTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT pakroTargets NAMESPACE pakro:: DESTINATION ${PAKRO_PACKAGE_DIR})
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/pakroConfig.cmake.in ${CMAKE_BINARY_DIR}/pakroConfig.cmake
  INSTALL_DESTINATION ${PAKRO_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/pakroConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/pakroConfig.cmake ${CMAKE_BINARY_DIR}/pakroConfigVersion.cmake
  cmake/mingw-w64.cmake DESTINATION ${PAKRO_PACKAGE_DIR})

# pkg-config: the libraries in link order (main needs the program's WinMain and the
# platform; the subsystems need the platform), then what they need.
if(WIN32)
  set(PAKRO_PC_REQUIRES "")
  set(PAKRO_PC_LIBS "-lpakro -ld3d9 -ld3dx9_43 -lwinmm -luser32 -lgdi32 -lshell32 -static -mwindows")
else()
  set(PAKRO_PC_REQUIRES "sdl2 libpng libjpeg freetype2 fontconfig x11")
  set(PAKRO_PC_LIBS "-lpakro_main -lpakro -lpakro_platform -pthread -lrt")
endif()
if(PAKRO_SANITIZE)
  string(APPEND PAKRO_PC_LIBS " -fsanitize=address,undefined")
endif()
file(RELATIVE_PATH PAKRO_PC_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" PAKRO_PC_PREFIX "${PAKRO_PC_PREFIX}")
configure_file(cmake/pakro.pc.in ${CMAKE_BINARY_DIR}/pakro.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pakro.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Programs and tools.
install(TARGETS pakro DESTINATION ${PAKRO_SHOWCASE_DIR})
install(DIRECTORY data DESTINATION ${PAKRO_SHOWCASE_DIR})
install(FILES KESTOR.TXT DESTINATION ${PAKRO_SHOWCASE_DIR})
if(NOT WIN32)
  file(RELATIVE_PATH PAKRO_SHOWCASE_LINK /root/${CMAKE_INSTALL_BINDIR} /root/${PAKRO_SHOWCASE_DIR}/pakro)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK ${PAKRO_SHOWCASE_LINK} \"\${bin}/pakro\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/pakro -> ${PAKRO_SHOWCASE_LINK}\")")
endif()
