#pragma once
// Distances inward from the four edges of a rectangle, named by the direction text runs:
// leading and trailing. Our text runs left to right, so leading is left. Any thread (plain
// values).
#include "UIKit/UIEdgeInsets.h"

struct NSDirectionalEdgeInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;

    friend bool operator==(const NSDirectionalEdgeInsets&, const NSDirectionalEdgeInsets&) = default;
};

inline constexpr NSDirectionalEdgeInsets NSDirectionalEdgeInsetsZero {};

inline constexpr NSDirectionalEdgeInsets NSDirectionalEdgeInsetsMake(double top, double leading, double bottom, double trailing)
{
    return NSDirectionalEdgeInsets { top, leading, bottom, trailing };
}
