# Memory-card access and the card dialog's start menu on the runtime's
# folder-backed cards, with instant cards and with the runtime's card timing;
# scripted card events and the menu's neighbours through wraps.
set(KV_CARD_ACCESS_WRAPS _card_info _card_load card_file_transfer OpenEvent menu_cursor_input play_se poll_card)
kv_game_test(card_access_test SOURCES card_access_test.cpp WRAP ${KV_CARD_ACCESS_WRAPS}
  ENV "NUBO_CARD_TIMING=instant")
kv_game_test(card_access_timed_test SOURCES card_access_test.cpp WRAP ${KV_CARD_ACCESS_WRAPS})
