// The strategy decision made before each cube of a result is placed: the row and
// column strategies and the predefined choice stored with the range, asked of the
// user through the Nimbrel prompt when the options or the range say so, or settled
// alone when the target cells are empty.
#pragma once

#include "lx4/excel/RangeStore.h"

#include <plinth/MVTypes.h>

class LXOptions;
class MVBusClient;

// What the decision reads and writes; LXQuery::DecideStrategy fills it from the query.
struct LXStrategyDecision {
    LXOptions* Options = nullptr;               // the query's options
    DynamicRangeStruct* CurrentRange = nullptr; // the range under the active cell, or null
    MVBusClient* BusClient = nullptr;           // for the prompt's options
    QueryPropertiesStruct* Record = nullptr;    // the query's range properties (written)
    MVBool* EmptyTarget = nullptr;              // set when an empty target was taken without asking
};

// cubeIndex: 0-based cube (its area is cubeIndex + 1); cubeCount: the end of the run
// of cubes being placed; rows may be 0 (counted as one row); newArea: 1 when the cube
// gets a new area. Always 0; Excel's errors reach the caller.
int LXDecideStrategy(const LXStrategyDecision& decision, unsigned cubeIndex, unsigned cubeCount, unsigned rows,
                     unsigned columns, int newArea);
