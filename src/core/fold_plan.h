// A loop's fold found from its blocks: the walk of one pass from the
// opening bracket's block back to its test (see loop_fold.h for the shapes).
// A bracket met after different instructions starts different blocks, so a
// pass may end at the same bracket's test in another block: both lead on to
// the same block, so the two are one loop, and share the other block's fold.
#ifndef HEXDELTA_CORE_FOLD_PLAN_H_
#define HEXDELTA_CORE_FOLD_PLAN_H_

#include "core/decoded_program.h"
#include "core/loop_fold.h"

namespace hexdelta {

// The fold for the loop whose opening bracket ends `opening`, kept in
// decoded.folds; `depth` counts the loops it lies in.
LoopFold* PlanFoldOnce(DecodedProgram& decoded, Block& opening, int depth = 0);

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_FOLD_PLAN_H_
