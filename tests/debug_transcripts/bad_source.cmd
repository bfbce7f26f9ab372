# args: ../tests/debug_transcripts/bad.hda
# status: 1
# A source that does not assemble: its first error, one line, and no session.
run
