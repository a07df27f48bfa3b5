// Registers the side bar as view 8 of the page factory: the splitter then
// builds a CSideBar with its CSideBarControl on the program's host. The shell
// calls it once at start, before the frame is made.
#pragma once

void RegisterSideBarPage();
