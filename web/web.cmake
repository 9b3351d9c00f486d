# The browser build (WebAssembly + WebGL 2, Debian's emscripten), included by the top-level
# CMakeLists.txt when the compiler is emcc; tools/web.sh drives it. It brings the same targets the
# desktop build takes from Debian's packages:
# - GLM, nlohmann-json, spdlog (+ fmt) and stb are Debian's own headers, used header-only;
# - Bullet is a web build of Debian's source package, made by tools/web-deps.sh (TS_WEB_BULLET);
# - SDL2, SDL2_mixer and libepoxy stand empty: the web backends (the web/ folders beside the
#   desktop files) talk to the browser through <emscripten/html5.h>, WebGL 2 and Web Audio.

set(TS_WEB_BULLET "" CACHE PATH "Bullet built for the web (tools/web-deps.sh prints where)")
if(NOT EXISTS "${TS_WEB_BULLET}/lib/libBulletDynamics.a")
  message(FATAL_ERROR "TS_WEB_BULLET='${TS_WEB_BULLET}' holds no web build of Bullet: "
                      "build through tools/web.sh (it runs tools/web-deps.sh first)")
endif()

# Desktop-only files; each folder's web/*.cpp stands in for them.
set(TS_DESKTOP_ONLY_SOURCES
  ${CMAKE_SOURCE_DIR}/engine/render/window.cpp
  ${CMAKE_SOURCE_DIR}/engine/platform/files_sdl.cpp
  ${CMAKE_SOURCE_DIR}/engine/platform/haptics_sdl.cpp
  ${CMAKE_SOURCE_DIR}/engine/audio/mixer_sdl.cpp)

# Assets live at /assets in the page's file system.
set(TS_ASSET_ROOT "")

# What emscripten 3.1.6's libc++ lacks of C++20 and the game uses (<coroutine>, floating-point
# from_chars), in web/include.
include_directories(SYSTEM ${CMAKE_SOURCE_DIR}/web/include)

# Debian's header-only libraries, seen through a folder of their own so that no other host
# header reaches the browser build.
set(web_include ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${web_include})
foreach(h glm nlohmann spdlog fmt stb)
  if(NOT EXISTS /usr/include/${h})
    message(FATAL_ERROR "/usr/include/${h} is missing: run tools/install-deps.sh")
  endif()
  file(CREATE_LINK /usr/include/${h} ${web_include}/${h} SYMBOLIC)
endforeach()

add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE ${web_include})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${web_include})
add_library(spdlog::spdlog INTERFACE IMPORTED)
target_include_directories(spdlog::spdlog SYSTEM INTERFACE ${web_include})
target_compile_definitions(spdlog::spdlog INTERFACE FMT_HEADER_ONLY SPDLOG_FMT_EXTERNAL)

# stb's implementations (Debian ships them compiled as libstb for the desktop).
add_library(stb STATIC ${CMAKE_SOURCE_DIR}/web/stb.c)
target_include_directories(stb SYSTEM PUBLIC ${web_include})
target_compile_options(stb PRIVATE -w)

# Single precision, as on the desktop.
add_library(PkgConfig::BULLET INTERFACE IMPORTED)
target_include_directories(PkgConfig::BULLET SYSTEM INTERFACE ${TS_WEB_BULLET}/include)
target_link_libraries(PkgConfig::BULLET INTERFACE
  ${TS_WEB_BULLET}/lib/libBulletDynamics.a ${TS_WEB_BULLET}/lib/libBulletCollision.a
  ${TS_WEB_BULLET}/lib/libLinearMath.a)

add_library(SDL2::SDL2 INTERFACE IMPORTED)
add_library(PkgConfig::SDL2_MIXER INTERFACE IMPORTED)
add_library(PkgConfig::EPOXY INTERFACE IMPORTED)

# clang warns of more than g++ does; these few are no faults of the code.
add_compile_options(-Wno-unused-private-field -Wno-potentially-evaluated-expression
  -Wno-deprecated-experimental-coroutine)

# The game reports bad input by exceptions: catching them needs emcc's exception support.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The page: tintsprint.js + .wasm + .data (the assets and the UI font), which tools/web_pack.py
# turns into the folder to host (site/, see there).
set(TS_WEB_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
if(NOT EXISTS ${TS_WEB_FONT})
  message(FATAL_ERROR "${TS_WEB_FONT} is missing: run tools/install-deps.sh")
endif()
# The font keeps only the characters the game's glyph atlas packs (the ranges in
# engine/ui/font.cpp: printable ASCII, Latin-1, punctuation, arrows, stars, ticks and crosses):
# 25 KB of the whole font's 709 KB, under the same path the game opens.
find_program(TS_PYFTSUBSET pyftsubset)
if(NOT TS_PYFTSUBSET)
  message(FATAL_ERROR "pyftsubset (Debian's fonttools) is missing: run tools/install-deps.sh")
endif()
set(TS_WEB_FONT_SUBSET ${CMAKE_BINARY_DIR}/web-font/DejaVuSans-Bold.ttf)
add_custom_command(OUTPUT ${TS_WEB_FONT_SUBSET}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/web-font
  COMMAND ${TS_PYFTSUBSET} ${TS_WEB_FONT}
    --unicodes=U+0020-007E,U+00A0-00FF,U+2010-2027,U+2190-21BB,U+2605-2606,U+2713-2717
    --no-hinting --output-file=${TS_WEB_FONT_SUBSET}
  DEPENDS ${TS_WEB_FONT}
  COMMENT "Cutting the UI font down to the game's characters" VERBATIM)
add_custom_target(ts_web_font DEPENDS ${TS_WEB_FONT_SUBSET})

add_link_options(
  -sENVIRONMENT=web
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
  # Optimised for size at link time (wasm-opt -Oz and the smallest JS); the code itself is
  # compiled at the build type's level.
  -Oz
  -lidbfs.js
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${TS_WEB_FONT_SUBSET}@${TS_WEB_FONT}")

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TS_WEB_PAGE_FILES ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/sw.js
  ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest ${CMAKE_SOURCE_DIR}/tools/web_pack.py)

# The page's files are packed at link time: the program relinks when they change.
file(GLOB_RECURSE web_assets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
function(ts_web_link_depends)
  set_property(TARGET tintsprint APPEND PROPERTY LINK_DEPENDS ${ARGN})
  add_dependencies(tintsprint ts_web_font)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ts_web_link_depends
  ${web_assets} ${CMAKE_SOURCE_DIR}/web/pre.js ${TS_WEB_FONT_SUBSET})

# The folder to host, site/ (target web_site, what tools/web.sh builds): the program's files
# under content-versioned names with their precompressed copies, the page, the service worker,
# the manifest and the icons.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/web-site.stamp
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/web_pack.py ${CMAKE_BINARY_DIR}/bin
    ${CMAKE_BINARY_DIR}/site --web ${CMAKE_SOURCE_DIR}/web
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/web-site.stamp
  DEPENDS tintsprint ${TS_WEB_PAGE_FILES}
  COMMENT "Packing the page into site/" VERBATIM)
add_custom_target(web_site ALL DEPENDS ${CMAKE_BINARY_DIR}/web-site.stamp)
