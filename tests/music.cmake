# The disc music driver over a scripted CD library (tests/fake_cd.h) and the
# menus' music sequences over the real sequencer.
kv_game_test(music_xa_test SOURCES music_xa_test.cpp fake_cd.cpp
  WRAP CdControl CdControlB CdControlF CdSync CdLastCom CdDiskReady CdSearchFile CdGetSector CdFlush CdReadyCallback
       SsSetSerialVol)
kv_game_test(music_seq_test SOURCES music_seq_test.cpp seq_builder.cpp
  WRAP SsSeqOpenSized SsSeqPlay SsSeqStop SsSeqClose SsSeqSetVol SsSeqPause SsSeqReplay)
# End to end: a synthetic disc's interleaved XA channels through the real CD
# library and drive into the mixer.
kv_game_test(music_disc_test SOURCES music_disc_test.cpp)
