// The rate plot: the log drawn as an SVG document, offset (ms) against date
// (UTC), one colour per segment between marks, each segment's fitted line,
// the marks as dashed verticals, and a legend with each segment's rate.
// Pure: it returns the document's text; the caller writes it whole.
//
// The plot stays small whatever the log's size. A log with more readings
// than the plot is wide in pixels is drawn thinned: the lowest and the
// highest reading of each pixel column (the shape and the extremes stay), a
// segment's legend row saying how many of its readings were drawn; the fits
// still take every reading. More marks than pixel columns: one dashed line a
// column. More segments than pixel columns: no fitted line under a pixel.
// The legend lists the latest 40 segments.
//
// The text is well-formed XML in UTF-8 whatever the log holds: text from the
// log and the title is escaped, and bytes that are not UTF-8 or are control
// characters are shown as '?'. Numbers are written without the C locale's
// help, so a decimal comma can never slip into a coordinate.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rate/rate_log.h"

// `title` names the plot (the tool passes the log's file name).
std::string RenderRatePlot(const RateLog& log, const std::string& title);

// The readings of one segment (indices into `records`) that the plot draws.
// Up to `columns` readings: all of them. More: in each pixel column (0 to
// columns - 1, from `columnOf` of a reading's time, clamped there) the lowest
// and the highest offset, the earlier first on a tie; at most 2 * columns,
// in column order.
std::vector<int32_t> ReadingsToDraw(const std::vector<RateRecord>& records,
                                    const std::vector<int32_t>& readings, int32_t columns,
                                    const std::function<int32_t(uint64_t)>& columnOf);

// Text made safe for XML character data and attribute values.
std::string EscapeXmlText(const std::string& text);
