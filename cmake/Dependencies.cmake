# The libraries come from Debian's packages, found through pkg-config (for the
# target build against the :armhf packages). Each becomes an imported target
# ib::<name> that the subsystem which uses it links.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(IB_NCURSES REQUIRED IMPORTED_TARGET ncurses)
pkg_check_modules(IB_CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
pkg_check_modules(IB_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(IB_BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(IB_CURL REQUIRED IMPORTED_TARGET libcurl)

add_library(ib::ncurses ALIAS PkgConfig::IB_NCURSES)
add_library(ib::cryptopp ALIAS PkgConfig::IB_CRYPTOPP)
add_library(ib::sqlite ALIAS PkgConfig::IB_SQLITE)
add_library(ib::bullet ALIAS PkgConfig::IB_BULLET)
add_library(ib::curl ALIAS PkgConfig::IB_CURL)

if(CMAKE_CROSSCOMPILING)
  # armhf yaml-cpp ships only its runtime library; its headers are the same
  # for both architectures, so the native ones serve the cross build.
  set(IB_YAMLCPP_LIBRARY /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/libyaml-cpp.so.0.7)
  if(NOT EXISTS ${IB_YAMLCPP_LIBRARY})
    message(FATAL_ERROR "yaml-cpp for ${CMAKE_LIBRARY_ARCHITECTURE} not found at ${IB_YAMLCPP_LIBRARY}")
  endif()
  if(NOT EXISTS /usr/include/yaml-cpp/yaml.h)
    message(FATAL_ERROR "yaml-cpp headers not found (package libyaml-cpp-dev)")
  endif()
  add_library(ib_yamlcpp UNKNOWN IMPORTED)
  set_target_properties(ib_yamlcpp PROPERTIES IMPORTED_LOCATION ${IB_YAMLCPP_LIBRARY})
  add_library(ib::yamlcpp ALIAS ib_yamlcpp)
else()
  pkg_check_modules(IB_YAMLCPP REQUIRED IMPORTED_TARGET yaml-cpp)
  add_library(ib::yamlcpp ALIAS PkgConfig::IB_YAMLCPP)
endif()
