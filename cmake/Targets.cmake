# The libraries of src/, one per layer. The engine and the game are object libraries
# because components register themselves with static registrars that a static archive would drop.
#
#   mimicry_engine   src/engine (objects, worlds, scenes, routines, preferences, widgets, components' state)
#   mimicry_physics  src/engine/physics (Bullet)
#   mimicry_desktop  src/engine/desktop (window, OpenGL renderer, UI drawing, SDL sound and input devices)
#   mimicry_net      src/net (wire protocol, client, room server)
#   mimicry_backend  src/backend (HTTP service, accounts, tokens, client)
#   mimicry_game     the game's folders
#   mimicry_app      start-up code shared by bin/mimicry and bin/mimicry-server
function(mimicry_glob out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

set(MIMICRY_GAME_FOLDERS match mechanisms player skills interface tutorial lobby services progression settings bots)

mimicry_glob(ENGINE_SOURCES engine)
list(FILTER ENGINE_SOURCES EXCLUDE REGEX "/src/engine/(physics|desktop)/")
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

mimicry_glob(NET_SOURCES net)
add_library(mimicry_net STATIC ${NET_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
target_link_libraries(mimicry_net PUBLIC mimicry_engine PkgConfig::ENET PkgConfig::SODIUM)

mimicry_glob(BACKEND_SOURCES backend)
add_library(mimicry_backend STATIC ${BACKEND_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(mimicry_backend SYSTEM PUBLIC ${HTTPLIB_INCLUDE_DIR})
target_compile_definitions(mimicry_backend PUBLIC CPPHTTPLIB_OPENSSL_SUPPORT)
target_link_libraries(mimicry_backend PUBLIC mimicry_engine PkgConfig::HTTPLIB PkgConfig::MICROHTTPD PkgConfig::SQLITE
  PkgConfig::SODIUM OpenSSL::SSL OpenSSL::Crypto)

mimicry_glob(GAME_SOURCES ${MIMICRY_GAME_FOLDERS})
add_library(mimicry_game OBJECT ${GAME_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
target_link_libraries(mimicry_game PUBLIC mimicry_engine mimicry_physics mimicry_net)

file(GLOB APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/*.cpp)
list(FILTER APP_SOURCES EXCLUDE REGEX ".*_main\\.cpp$")
add_library(mimicry_app OBJECT ${APP_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
target_link_libraries(mimicry_app PUBLIC mimicry_game mimicry_desktop mimicry_net mimicry_backend)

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
mimicry_link_set(mimicry_link_net mimicry_net mimicry_engine)
mimicry_link_set(mimicry_link_backend mimicry_backend mimicry_net mimicry_engine)
mimicry_link_set(mimicry_link_all mimicry_app mimicry_game mimicry_desktop mimicry_physics mimicry_backend
  mimicry_net mimicry_engine)

add_executable(mimicry ${CMAKE_SOURCE_DIR}/src/app/mimicry_main.cpp)
target_link_libraries(mimicry PRIVATE mimicry_link_all)
add_executable(mimicry-server ${CMAKE_SOURCE_DIR}/src/app/server_main.cpp)
target_link_libraries(mimicry-server PRIVATE mimicry_link_all)
