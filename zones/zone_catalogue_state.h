// Inside the zone catalogue: access to the built records for the look-ups.
#pragma once

#include "zones/zone_catalogue.h"

// Builds the catalogue when it is empty; false only when a build failed.
bool EnsureZoneCatalogue();
// The record at index, or null outside 0..count-1 (no build attempted).
const TimeZoneEntry* ZoneEntryAt(int index);
