// The figures of the collection benchmark (bench/gui/bench-collection.sh),
// taken inside the running program when SONAFEX_COLLECTION_MEASURE is set:
// it then prints them on standard error and ends once the first scan is shown.
#pragma once

namespace sonafex {

class CollectionWindow;

/// The moment main() began, for the time to the first full table.
void noteProgramStart();
void startMeasurementIfAsked(CollectionWindow& window);

}  // namespace sonafex
