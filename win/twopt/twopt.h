// The optimiser engine: optimises one GIF file in place. A full strategy
// (cropping, snapping of table extremes, a shared palette, frame differencing,
// the background fix and pixel-pair swapping) is followed by a repack strategy
// of the light passes only; each keeps its result only when it is strictly
// smaller than the file would be without it (the repack strategy works on the
// full strategy's result when that is kept). Results are encoded in memory
// once; the file is backed up and then written once, with the smallest.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "lmcolortable.h"
#include "twcontext.h"
#include "twcrop.h"
#include "twresult.h"

class LmAnimation;

// Optimises the GIF inFile, whose current size is inSize bytes (never 0).
// The file is locked and read once (twtarget.h); both strategies work on the
// bytes read, and the backup made through inContext before the file is
// overwritten holds exactly them. The result says what became of the file and
// holds its size afterwards: inSize when it was left as it was, also when
// another program changed it meanwhile (kChanged), kept its lock (kBusy), or
// when replacing it would lose what it is (kRefused); when it cannot be read
// as a GIF (kUnreadable, with the reader's error code), when its frames need
// more decoded pixels than the context allows (kTooLarge, with both counts),
// or when memory ran out (kOutOfMemory). It also holds the size each strategy
// measured and the one kept; in a dry run (inContext) the file is only
// measured and the size is what it would be. A file's pixels are taken from
// the context's budget, if any, before its frames are decoded and given back
// once both strategies are done, before the file is written; a budget closed
// meanwhile raises code 3 (km_UserCancelErr).
// Errors of saving and of the backup reach the caller as LmErrorCode; every
// other failure leaves the file unchanged.
// With an output (inFile.mOutput) the file itself is left as it is: the
// result goes to the output, or the file's own bytes when no strategy made
// it smaller and it could be loaded (unchanged, unreadable as a GIF, too
// large, out of memory), its outcome staying what it is. An output whose name
// holds the file itself, or one the context protects, is refused (kRefused).
TwResult OptimizeGIF(const TwFile& inFile, uint32_t inSize, const TwContext& inContext);
// Copies the file inFile of inSize bytes as it is to its output, locked and
// read as OptimizeGIF reads it: kUnchanged when it is copied, or what kept it
// from being read or written.
TwResult TwCopyToOutput(const TwFile& inFile, uint32_t inSize, const TwContext& inContext);
// The same for the GIF that inPath, a path the user named, names (links
// followed, the backup beside the path's own entry); a path that names no
// regular file is kUnreadable with the error code of opening it.
TwResult OptimizeNamedGIF(const char* inPath, uint32_t inSize, const TwContext& inContext);
// Puts inResult, bytes that an optimiser elsewhere made of a copy of the
// file, in place of the GIF inFile of inSize bytes (or at its output) as
// OptimizeGIF puts its own result there: locked and read first, backed up
// through inContext, replaced whole. Only while inIsGiven says that the bytes
// read are still those the copy held; otherwise the file is left as it is
// (kChanged). A null inResult, or one not smaller than the file, leaves it
// as it is (kUnchanged; with an output, the file's own bytes go there).
TwResult TwAdoptResult(const TwFile& inFile, uint32_t inSize, const std::vector<uint8_t>* inResult,
                       const std::function<bool(const std::vector<uint8_t>&)>& inIsGiven,
                       const TwContext& inContext);

// The passes of the full strategy, in order, on an animation in memory:
// cropping, table snapping, the shared palette and duplicate merging, frame
// differencing, cropping again, the background fix and pixel-pair swapping.
// inBackground is the screen's background colour as loaded.
void RunFullPasses(LmAnimation* ioAnimation, LmRGBColor inBackground, const TwContext& inContext);
// The light passes of the repack strategy: cropping, the background fix and
// pixel-pair swapping.
void RunRepackPasses(LmAnimation* ioAnimation, LmRGBColor inBackground, const TwContext& inContext);

// The GIF at inPath as a new animation owned by the caller, or null when it
// cannot be loaded (missing, not a GIF, damaged, no frames, pixel values
// outside their colour table, more than kTwDefaultMaxPixels decoded pixels,
// no memory). Never raises.
LmAnimation* LoadAnimation(const char* inPath);

// With a path: writes the animation as a GIF file in place of the existing
// file at inPath and returns 0, as TwReplaceFile (twtarget.h) does: through a
// locked temporary beside it, renamed over it keeping its owner, mode bits and
// attributes (a symbolic link stays and its file is replaced); on any failure
// the target is left exactly as it was and the error is raised. Without a path (null): encodes
// the whole file in counting mode, touching no file, and returns its size.
// Either way the animation is first modified as saving needs (background fix,
// graphic-control flags, transparent indices), so a later save writes exactly
// the counted bytes.
uint32_t SaveAnimation(const char* inPath, LmAnimation* ioAnimation, LmRGBColor inBackground);

// Gives the animation a two-entry global table of the background colour when
// it has none; otherwise points the background index at the nearest entry.
void FixBackground(LmAnimation* ioAnimation, LmRGBColor inBackground);

// Entries with every channel at most 11 become black, with every channel at
// least 253 white.
void SnapTableExtremes(LmRGBColor* ioEntries, uint32_t inCount);
