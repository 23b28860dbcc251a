#pragma once

// How the interface picks light or dark: following the system, or always one of them. Kept on the
// device as "system", "light" or "dark".
enum class ThemeMode {
    System,
    Light,
    Dark,
};
