-- The submitted games: one row each, found again by the hash of its recording. A game waits in
-- the queue (state 'queued'), is taken by a checker ('checking', claimed_at), and ends 'checked'
-- with what its replay found.
CREATE TABLE games (
  id {{id}},
  hash TEXT NOT NULL UNIQUE,
  given_name TEXT NOT NULL,
  name TEXT NOT NULL,
  address TEXT NOT NULL,
  submitted_at BIGINT NOT NULL,
  state TEXT NOT NULL,
  claimed_at BIGINT,
  checked_at BIGINT,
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

-- The queue: the oldest game not yet checked first.
CREATE INDEX games_queue ON games (state, id);
-- The board: accepted games by score, of every speed and of one.
CREATE INDEX games_board ON games (verdict, score DESC, id);
CREATE INDEX games_board_speed ON games (verdict, speed, score DESC, id);

-- The recordings themselves, apart from the rows the board reads.
CREATE TABLE recordings (
  game_id BIGINT PRIMARY KEY REFERENCES games (id),
  bytes {{blob}} NOT NULL
);
