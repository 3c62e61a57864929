#include "NormaliserApplication.h"

START_JUCE_APPLICATION (kolu::KoluLoudnessNormaliserApplication)
