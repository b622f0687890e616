# The settings menu's model: state, pages, setting items and bindings.
kv_module(settings_model SOURCES settings_model.cpp settings_items.cpp settings_bindings.cpp DEPS base prefs)
