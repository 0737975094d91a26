# `cmake --install` lays the program out as a Linux desktop program: the executable under the
# prefix's bin with its reaper beside it (the print host, a program of its own, is looked for
# there too), the icons in the hicolor theme and a desktop entry that starts it.
include(GNUInstallDirs)

install(TARGETS orvane-terminal orvane-reaper RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(ORVANE_ICON_THEME ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES icons/32x32.png DESTINATION ${ORVANE_ICON_THEME}/32x32/apps
        RENAME orvane-terminal.png)
install(FILES icons/128x128.png DESTINATION ${ORVANE_ICON_THEME}/128x128/apps
        RENAME orvane-terminal.png)
install(FILES icons/128x128@2x.png DESTINATION ${ORVANE_ICON_THEME}/256x256/apps
        RENAME orvane-terminal.png)

install(FILES packaging/orvane-terminal.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
