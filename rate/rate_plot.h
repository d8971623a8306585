// The rate plot: the log drawn as an SVG document, offset (ms) against date
// (UTC), one colour per segment between marks, each segment's fitted line,
// the marks as dashed verticals, and a legend with each segment's rate.
// Pure: it returns the document's text; the caller writes it whole.
//
// The text is well-formed XML in UTF-8 whatever the log holds: text from the
// log and the title is escaped, and bytes that are not UTF-8 or are control
// characters are shown as '?'. Numbers are written without the C locale's
// help, so a decimal comma can never slip into a coordinate.
#pragma once

#include <string>

#include "rate/rate_log.h"

// `title` names the plot (the tool passes the log's file name).
std::string RenderRatePlot(const RateLog& log, const std::string& title);

// Text made safe for XML character data and attribute values.
std::string EscapeXmlText(const std::string& text);
