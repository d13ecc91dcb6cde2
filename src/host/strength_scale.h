// The scale of the match strength as the settings window's slider offers it:
// 0.05 to 2.0 in steps of 0.05, 0.5 recommended. dubhost --strength accepts
// the same range, and the readout writes values the way the scale does.
#pragma once

#include <string>

namespace brindle::host {

inline constexpr int kLowestPosition = 1;
inline constexpr int kHighestPosition = 40;
inline constexpr int kRecommendedPosition = 10;

// Division by 20 gives the nearest double to each step (3 → 0.15), where
// multiplying by 0.05 would not.
inline double strengthAt(int position) { return position / 20.0; }

inline const double kLowestStrength = strengthAt(kLowestPosition);
inline const double kHighestStrength = strengthAt(kHighestPosition);
inline const double kRecommendedStrength = strengthAt(kRecommendedPosition);

// Whether the slider can show this strength (at its own step or between two).
bool onScale(double strength);

// The slider position nearest to a strength on the scale.
int nearestPosition(double strength);

// A strength as the scale writes it: always with a decimal point ("2.0",
// "0.5", "0.05"), never in exponent form for values a person would type.
std::string scaleText(double strength);

}  // namespace brindle::host
