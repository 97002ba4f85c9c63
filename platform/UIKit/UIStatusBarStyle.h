#pragma once
// Styles of the status bar's content, how it hides and shows, and its height. Plain values.

enum class UIStatusBarStyle : long {
    Default = 0,      // dark content
    LightContent = 1, // light content, for dark backgrounds
    DarkContent = 3,
};

// How the status bar goes and comes back. Layout takes the new room at once either way.
enum class UIStatusBarAnimation : long {
    None = 0,
    Fade = 1,
    Slide = 2,
};

// The status bar's height while it shows; a hidden status bar takes no room at all.
inline constexpr double UIStatusBarHeight = 20.0;
