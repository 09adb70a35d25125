-- Every submitted game: its recording, the queue it waits in, and what its check found.
CREATE TABLE games (
  id {{id}},
  hash TEXT NOT NULL UNIQUE,
  recording {{blob}} NOT NULL,
  given_name TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  submitted_at BIGINT NOT NULL,
  state TEXT NOT NULL DEFAULT 'queued',
  claimed_at BIGINT,
  verdict TEXT,
  reason TEXT,
  score INTEGER,
  level INTEGER,
  speed INTEGER,
  lives_lost INTEGER,
  play_seconds DOUBLE PRECISION,
  recorded_name TEXT,
  check_seconds DOUBLE PRECISION
);
-- The queue: the games not yet checked, oldest first.
CREATE INDEX games_queue ON games (id) WHERE state <> 'checked';
-- The board: all speeds, and one speed.
CREATE INDEX games_board ON games (score DESC, id) WHERE verdict = 'accepted';
CREATE INDEX games_board_speed ON games (speed, score DESC, id) WHERE verdict = 'accepted';
