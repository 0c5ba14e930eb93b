#pragma once
// The main window's menus: each item's caption, access key, shortcut and
// object name, and the step it runs.
namespace corvanta {

class Mdimain;

void buildMainMenus(Mdimain& main);

}  // namespace corvanta
