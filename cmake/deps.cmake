# Third-party libraries, all from Debian packages (see scripts/install-deps).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_ttf SDL2_image)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
# Screenshots are encoded with libpng itself, at a fast compression level.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
find_package(box2d REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)

add_library(bw_deps INTERFACE)
target_link_libraries(bw_deps INTERFACE PkgConfig::SDL2 PkgConfig::BULLET PkgConfig::PNG box2d::box2d nlohmann_json::nlohmann_json Threads::Threads)
