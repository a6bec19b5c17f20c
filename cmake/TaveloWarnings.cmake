# Warnings, visibility and Qt strictness shared by every target.
add_library(tavelo_warnings INTERFACE)
target_compile_options(tavelo_warnings INTERFACE
  -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual -fvisibility=hidden -fvisibility-inlines-hidden)
target_compile_definitions(tavelo_warnings INTERFACE
  QT_NO_CAST_FROM_ASCII QT_USE_QSTRINGBUILDER QT_NO_FOREACH QT_DEPRECATED_WARNINGS)
