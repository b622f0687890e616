// The job table: for each of the five game modes a table of job functions
// indexed by state. Every screen, loading phase and race is a pair of jobs,
// an entering job that sets the screen up and a running job called once a
// frame; a job leaves by writing job_mode, job_state and job_arg.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*JobFn)(void);

enum { JOB_MODES = 5 };

/* Mode m's table has job_table_size[m] slots; slot 0 and the gaps are null. */
extern const JobFn *const job_table[JOB_MODES];
extern const uint16_t job_table_size[JOB_MODES];

/* The function of job (mode, state), or null when the pair names none. */
JobFn job_lookup(uint32_t mode, uint32_t state);

/* Job words (mode << 8 | state, for enter_job) of the jobs that other
   modules switch to by name. */
enum {
    job_link_session = 0x0129, /* 1.41: the link's settings exchange, then the race */
    job_link_error = 0x012C,   /* 1.44: "LINK ERROR!" */
};

/* ---- mode 0: opening and pictures ---- */
void opening_init(void);           /* 0.1 */
void opening_sequence(void);       /* 0.2 */
void picture_show_init(void);      /* 0.3 */
void picture_show_run(void);       /* 0.4 */
void picture_screen_init(void);    /* 0.5 */
void picture_screen_run(void);     /* 0.6 */

/* ---- mode 1: title, menus, selection screens, races ---- */
void title(void);                  /* 1.1 */
void title_wait(void);             /* 1.2 */
void main_menu(void);              /* 1.3 */
void main_menu_loop(void);         /* 1.4 */
void progress_menu_init(void);     /* 1.5 */
void progress_menu_run(void);      /* 1.6 */
void team_choice_init(void);       /* 1.7 */
void team_choice_run(void);        /* 1.8 */
void new_car_enter(void);          /* 1.9 */
void newcar(void);                 /* 1.10 */
void notice_screen_init(void);     /* 1.11 */
void notice_screen_run(void);      /* 1.12 */
void choice_panel_init(void);      /* 1.13 */
void choice_panel_run(void);       /* 1.14 */
void entry_lobby_init(void);       /* 1.15 */
void entry_lobby_run(void);        /* 1.16 */
void grand_prix_info_init(void);   /* 1.17 */
void grand_prix_update_info(void); /* 1.18 */
void job_replay_start(void);       /* 1.21 */
void job_replay_run(void);         /* 1.22 */
void fade_to_hub(void);            /* 1.23 */
void pop_to_menu(void);            /* 1.24 */
void serial_link_enter_race(void); /* 1.25 */
void serial_link_update_race(void);/* 1.26 */
void garage_save_menu_init(void);  /* 1.27 */
void garage_update_save_menu(void);/* 1.28 */
void link_lobby_init(void);        /* 1.29 */
void link_lobby(void);             /* 1.30 */
void reload_front_end(void);       /* 1.31 */
void empty_job(void);              /* 1.32 */
void car_show_run(void);           /* 1.33 */
void car_option_select(void);      /* 1.34 */
void transition_hub(void);         /* 1.35 */
void update_loading(void);         /* 1.36 */
void versus_enter_race(void);      /* 1.37 */
void versus_update_race(void);     /* 1.38 */
void garage(void);                 /* 1.39 */
void garage_update_top(void);      /* 1.40 */
void link_session_exchange(void);  /* 1.41 */
void yes_no_init(void);            /* 1.42 */
void yes_no_menu(void);            /* 1.43 */
void link_error_screen(void);      /* 1.44 */
void link_end_screen(void);        /* 1.45 */
void grand_prix_enter_race(void);  /* 1.46 */
void grand_prix_update_race(void); /* 1.47 */
void grand_prix_update_result(void);/* 1.48 */
void job_ta_crs_info(void);        /* 1.49 */
void time_attack_update_course(void);  /* 1.50 */
void time_attack_update_machine(void); /* 1.51 */
void time_attack_enter_race(void);     /* 1.52 */
void time_attack_update_race(void);    /* 1.53 */
void time_attack_update_result(void);  /* 1.54 */
void job_vs_car_info(void);        /* 1.55 */
void versus_update_machine(void);  /* 1.56 */
void versus_update_course(void);   /* 1.57 */
void versus_update_result(void);   /* 1.58 */
void serial_link_screen_init(void);    /* 1.59 */
void serial_link_update_car(void);     /* 1.60 */
void serial_link_update_course(void);  /* 1.61 */
void serial_link_update_result(void);  /* 1.62 */
void job_garage_car_info(void);    /* 1.63 */
void garage_update_view(void);     /* 1.64 */
void garage_entry_init(void);      /* 1.65 */
void garage_update_info(void);     /* 1.66 */
void garage_update_car_view(void); /* 1.67 */
void garage_update_entry(void);    /* 1.68 */
void garage_emblem_init(void);     /* 1.69 */
void garage_update_emblem(void);   /* 1.70 */
void card_menu_init(void);         /* 1.71 */
void card_menu_run(void);          /* 1.72 */
void recode(void);                 /* 1.73 */
void records_update_menu(void);    /* 1.74 */
void records_update_table(void);   /* 1.75 */
void records_update_scroll(void);  /* 1.76 */
void records_update_show_car(void);/* 1.77 */
void job_ex_crs_info(void);        /* 1.78 */
void extra_trial_update_course(void);  /* 1.79 */
void extra_trial_update_machine(void); /* 1.80 */
void extra_trial_enter_race(void);     /* 1.81 */
void extra_trial_update_race(void);    /* 1.82 */
void extra_trial_update_result(void);  /* 1.83 */

/* ---- mode 2: options, movies, epilogue, fly-through, attract race ---- */
void options_enter(void);          /* 2.1 */
void options_update(void);         /* 2.2 */
void movie_job_start(void);        /* 2.3 */
void movie_job_play(void);         /* 2.4 */
void epilogue_logo_init(void);     /* 2.5 */
void epilogue_logo_run(void);      /* 2.6 */
void flythrough_update(void);      /* 2.7 */
void attract_demo_end(void);       /* 2.8 */
void attract_demo_run(void);       /* 2.9 */

/* ---- mode 3: emblem editor ---- */
void garage_paint_init(void);      /* 3.1 */
void SaveBack(void);               /* 3.2 */
void LoadBack(void);               /* 3.3 */
void garage_edit_enter(void);      /* 3.4 */
void garage_update_canvas(void);   /* 3.5 */

/* mode 4 has no job */

#ifdef __cplusplus
}
#endif
