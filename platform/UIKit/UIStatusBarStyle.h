#pragma once
// Styles of the status bar's content, and its height. Plain values.

enum class UIStatusBarStyle : long {
    Default = 0,      // dark content
    LightContent = 1, // light content, for dark backgrounds
    DarkContent = 3,
};

// The status bar's height while it shows; a hidden status bar takes no room at all.
inline constexpr double UIStatusBarHeight = 20.0;
