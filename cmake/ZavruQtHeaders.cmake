# Qt's headers are most of the time it takes to compile a file of the window. Every library of
# the window (a static library that links Qt6::Widgets itself and has at least four C++ files)
# reads the common ones once, precompiled; the files' own includes stay as they are.
set(ZAVRU_QT_PRECOMPILED <QApplication> <QMainWindow> <QWidget> <QAction> <QMenuBar> <QMenu>
    <QPushButton> <QComboBox> <QCheckBox> <QSettings> <QString> <QImage> <QPixmap>)

include(ZavruTree)

# Call once all targets exist.
function(zavru_precompile_qt_headers)
  if(NOT ZAVRU_BUILD_WINDOW)
    return()
  endif()
  zavru_tree_targets(targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources files)
    if(type STREQUAL "STATIC_LIBRARY" AND "Qt6::Widgets" IN_LIST libraries AND files GREATER_EQUAL 4)
      target_precompile_headers(${target} PRIVATE ${ZAVRU_QT_PRECOMPILED})
    endif()
  endforeach()
endfunction()
