# Replay files: the block container, its checks and the block layout.
kv_module(replay_file SOURCES replay_file.cpp replay_layout.cpp DEPS base)
