// What the fuzz targets share: the reset of every test double and of the
// product's process-wide state before each input (an input must never see
// what the one before it left behind), and replies drawn from the input.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>

#include "fakes/fake_access_point.h"
#include "fuzz/check.h"

// Back to a fresh process: the virtual clock and console, the access point and
// its watch, the port list (empty), the INI files, the registry, the setter's
// options, the zone catalogue, the sample table and the link's state.
void FuzzResetAll();

// The access point's port in the port list, so the tools' frame finds it.
void FuzzListAccessPoint();

// An access point answer to `frame` chosen by the input: the double's own
// answer (std::nullopt, also once the input is used up), a whole reply with a
// status and data from the input, raw bytes of any length, or silence.
std::optional<FakeBytes> FuzzApAnswer(FuzzedDataProvider& input, const FakeBytes& frame);

// A 19-byte watch packet from the input (zeros once it is used up).
FakeBytes FuzzWatchPacket(FuzzedDataProvider& input);
