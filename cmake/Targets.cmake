# The libraries of src/, one per layer. The engine and the game are object libraries
# because components register themselves with static registrars that a static archive would drop.
#
#   mimicry_net          src/net (wire protocol, schema, client, room server): depends on none of ours
#   mimicry_backend      src/backend (HTTP service, accounts, tokens): depends on mimicry_net only
#   mimicry_fleet        src/fleet (the room directory in Redis): depends on mimicry_net only
#   mimicry_server_app   src/app/server_*.cpp (the server roles, their status endpoint)
#   mimicry_engine       src/engine (objects, worlds, scenes, routines, preferences, widgets, components' state)
#   mimicry_online       src/engine/multiplayer and src/engine/backend (the game's multiplayer and
#                        back-end clients on top of the service)
#   mimicry_physics      src/engine/physics (Bullet)
#   mimicry_desktop      src/engine/desktop (window, OpenGL renderer, UI drawing, SDL sound and input devices)
#   mimicry_game         the game's folders
#   mimicry_app          the game's start-up code (bin/mimicry)
#
# bin/mimicry-server links mimicry_server_app, mimicry_fleet, mimicry_backend and mimicry_net: no display
# library, no engine, no game (tests/app checks its shared libraries).
function(mimicry_glob out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

set(MIMICRY_GAME_FOLDERS match mechanisms player skills interface tutorial lobby services progression settings bots)

# The schema of the game's messages is data, built into the service so the server binary
# carries it; a changed file reconfigures.
set(MIMICRY_SCHEMA_FILE ${CMAKE_SOURCE_DIR}/content/net/schema.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MIMICRY_SCHEMA_FILE})
file(READ ${MIMICRY_SCHEMA_FILE} MIMICRY_SCHEMA_TEXT)
configure_file(${CMAKE_SOURCE_DIR}/cmake/schema_text.cpp.in ${CMAKE_BINARY_DIR}/generated/schema_text.cpp @ONLY)

mimicry_glob(NET_SOURCES net)
add_library(mimicry_net STATIC ${NET_SOURCES} ${CMAKE_BINARY_DIR}/generated/schema_text.cpp)
target_include_directories(mimicry_net PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(mimicry_net PUBLIC glm::glm nlohmann_json::nlohmann_json PkgConfig::ENET PkgConfig::SODIUM
  Threads::Threads)

mimicry_glob(BACKEND_SOURCES backend)
add_library(mimicry_backend STATIC ${BACKEND_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(mimicry_backend SYSTEM PUBLIC ${HTTPLIB_INCLUDE_DIR})
target_compile_definitions(mimicry_backend PUBLIC CPPHTTPLIB_OPENSSL_SUPPORT)
target_link_libraries(mimicry_backend PUBLIC mimicry_net PkgConfig::HTTPLIB PkgConfig::MICROHTTPD PkgConfig::SQLITE
  PkgConfig::PQXX
  PkgConfig::SODIUM OpenSSL::SSL OpenSSL::Crypto)

mimicry_glob(FLEET_SOURCES fleet)
add_library(mimicry_fleet STATIC ${FLEET_SOURCES})
target_link_libraries(mimicry_fleet PUBLIC mimicry_net PkgConfig::HIREDIS)

file(GLOB SERVER_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/server_*.cpp)
list(FILTER SERVER_APP_SOURCES EXCLUDE REGEX ".*_main\\.cpp$")
add_library(mimicry_server_app STATIC ${SERVER_APP_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
target_link_libraries(mimicry_server_app PUBLIC mimicry_backend mimicry_fleet mimicry_net)
# The list of templates a client may instantiate is read from the content folder.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/app/server_roles.cpp PROPERTIES
  COMPILE_DEFINITIONS MIMICRY_CONTENT_DIR="${CMAKE_SOURCE_DIR}/content")

mimicry_glob(ENGINE_SOURCES engine)
list(FILTER ENGINE_SOURCES EXCLUDE REGEX "/src/engine/(physics|desktop|multiplayer|backend)/")
add_library(mimicry_engine OBJECT ${ENGINE_SOURCES})
target_include_directories(mimicry_engine PUBLIC ${CMAKE_SOURCE_DIR}/src)
# Only the file that reads it sees the content path: every other object then compiles the same in
# any checkout, and the compiler cache serves them all.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/engine/core/scene.cpp PROPERTIES
  COMPILE_DEFINITIONS MIMICRY_CONTENT_DIR="${CMAKE_SOURCE_DIR}/content")
target_link_libraries(mimicry_engine PUBLIC glm::glm nlohmann_json::nlohmann_json Threads::Threads)

mimicry_glob(PHYSICS_SOURCES engine/physics)
add_library(mimicry_physics OBJECT ${PHYSICS_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
target_link_libraries(mimicry_physics PUBLIC mimicry_engine PkgConfig::BULLET)

mimicry_glob(DESKTOP_SOURCES engine/desktop)
add_library(mimicry_desktop OBJECT ${DESKTOP_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(mimicry_desktop SYSTEM PUBLIC /usr/include/stb)
target_link_libraries(mimicry_desktop PUBLIC mimicry_engine PkgConfig::SDL2 PkgConfig::SDL2_MIXER PkgConfig::GLEW
  OpenGL::GL imgui_backends)

# The engine's online layer: the Multiplayer and Backend interfaces on the service's client code.
mimicry_glob(ONLINE_SOURCES engine/multiplayer engine/backend)
add_library(mimicry_online OBJECT ${ONLINE_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(mimicry_online SYSTEM PUBLIC ${HTTPLIB_INCLUDE_DIR})
target_compile_definitions(mimicry_online PUBLIC CPPHTTPLIB_OPENSSL_SUPPORT)
target_link_libraries(mimicry_online PUBLIC mimicry_engine mimicry_net PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)

mimicry_glob(GAME_SOURCES ${MIMICRY_GAME_FOLDERS})
add_library(mimicry_game OBJECT ${GAME_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
target_link_libraries(mimicry_game PUBLIC mimicry_engine mimicry_physics mimicry_online mimicry_net PkgConfig::CURL)

file(GLOB APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/*.cpp)
list(FILTER APP_SOURCES EXCLUDE REGEX ".*/(server_[^/]*|[^/]*_main)\\.cpp$")
add_library(mimicry_app OBJECT ${APP_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
target_link_libraries(mimicry_app PUBLIC mimicry_game mimicry_desktop mimicry_online mimicry_server_app)

# Link sets: a library's objects plus its outside libraries. Tests pick the smallest set they need.
function(mimicry_link_set name)
  add_library(${name} INTERFACE)
  set(objs)
  set(libs)
  foreach(lib ${ARGN})
    get_target_property(kind ${lib} TYPE)
    list(APPEND libs ${lib})
    if(kind STREQUAL "OBJECT_LIBRARY")
      list(APPEND objs $<TARGET_OBJECTS:${lib}>)
    endif()
  endforeach()
  target_link_libraries(${name} INTERFACE ${objs} ${libs})
endfunction()
mimicry_link_set(mimicry_link_engine mimicry_engine)
mimicry_link_set(mimicry_link_physics mimicry_physics mimicry_engine)
mimicry_link_set(mimicry_link_desktop mimicry_desktop mimicry_engine)
mimicry_link_set(mimicry_link_net mimicry_net)
mimicry_link_set(mimicry_link_online mimicry_online mimicry_engine mimicry_net)
mimicry_link_set(mimicry_link_backend mimicry_backend mimicry_online mimicry_engine mimicry_net)
mimicry_link_set(mimicry_link_all mimicry_app mimicry_game mimicry_desktop mimicry_physics mimicry_online
  mimicry_engine mimicry_server_app mimicry_fleet mimicry_backend mimicry_net)

add_executable(mimicry ${CMAKE_SOURCE_DIR}/src/app/mimicry_main.cpp)
target_link_libraries(mimicry PRIVATE mimicry_link_all)
add_executable(mimicry-server ${CMAKE_SOURCE_DIR}/src/app/server_main.cpp)
target_link_libraries(mimicry-server PRIVATE mimicry_server_app)
