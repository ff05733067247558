LAUNCH_FAILED = "The game could not start.";
MENU_ABOUT = "About";
-- comment
LAUNCH_MAC_SYSTEM_REQUIRED = "System %s or newer is required.";
BAD "x";
