#pragma once
// Printing a long text on a thread of its own (QPainter may paint on a
// QPrinter outside the GUI thread): laying out and writing ten thousand pages
// takes minutes, and Qt's PDF engine now and then spends tens of milliseconds
// on a single page. The text is printed as it is, in the windows' fixed-pitch
// font, a line too long for the page going on in the next row; no page
// numbers or margins beyond the printer's own.
#include <functional>

#include "document/line_buffer.h"

class QPrinter;

namespace corvanta {

class JobProgress;

// Prints text on printer: copies jobs, each begun by beginJob(copy) (called
// from this thread; it may hand over to another), or with intoOneFile every
// copy in the one job, each from a new page (a file printer would write each
// job over the one before). A cancelled print is abandoned at the next page:
// the printer aborts the job where it can, and a file printed into is removed.
// Returns true when every copy was printed.
bool printText(QPrinter& printer, const LineBuffer& text, int copies, bool intoOneFile,
               const std::function<void(int copy)>& beginJob, JobProgress& progress);

}  // namespace corvanta
