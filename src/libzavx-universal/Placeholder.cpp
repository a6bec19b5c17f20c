// Sources of the library join here as they are written.
