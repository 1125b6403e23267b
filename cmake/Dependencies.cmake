# Every outside library comes from Debian's packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
# Bullet's CMake config is broken on Debian: pkg-config is the reliable way in.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The back-end's HTTP server: one event loop with per-connection memory, deadlines and per-address caps.
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
# Outgoing HTTPS of the game (marketing events), with the system's certificates.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# The fleet's room directory (many room servers behind one lobby).
pkg_check_modules(HIREDIS REQUIRED IMPORTED_TARGET hiredis)
# The back-end's accounts on PostgreSQL, for several back-end processes behind one address.
pkg_check_modules(PQXX REQUIRED IMPORTED_TARGET libpqxx)
find_package(OpenGL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(glm REQUIRED)
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
# Debian builds cpp-httplib as a shared library: link it, with the feature macros it was built with.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# Dear ImGui ships its SDL and OpenGL back-ends as sources: compile them in.
set(IMGUI_BACKEND_DIR /usr/share/doc/libimgui-dev/examples/backends)
add_library(imgui_backends STATIC
  ${IMGUI_BACKEND_DIR}/imgui_impl_sdl.cpp
  ${IMGUI_BACKEND_DIR}/imgui_impl_opengl3.cpp)
target_include_directories(imgui_backends SYSTEM PUBLIC /usr/include/imgui /usr/include/imgui/backends)
target_link_libraries(imgui_backends PUBLIC PkgConfig::IMGUI PkgConfig::SDL2 OpenGL::GL)
# Its OpenGL loader indexes past a declared array on purpose, which the undefined-behaviour
# sanitizer stops on: the back-ends are someone else's code, so they build without it.
target_compile_options(imgui_backends PRIVATE -w -fno-sanitize=undefined)
